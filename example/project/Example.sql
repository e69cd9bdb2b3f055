-- The example project "Example": one first page with a label, an input, a button and a
-- table over the data table Items. Run by qclient-mkproject after it has created every
-- project table; it also stores DB_ENCRYPT_KEY itself. Example-data.sql fills Items.

-- Project parameters: a 240 x 320 portrait design scaled to the screen, language 1,
-- number and currency formats.
Insert Into MFTER (TERPAR, TERVAL) Values ('QVERSION', '4.1.0.0');
Insert Into MFTER (TERPAR, TERVAL) Values ('QRV_PRODUCT_CODE', 'QC40');
Insert Into MFTER (TERPAR, TERVAL) Values ('DEF_LANG', '1');
Insert Into MFTER (TERPAR, TERVAL) Values ('LINKED_PROJECTS', '');
Insert Into MFTER (TERPAR, TERVAL) Values ('TER_TEDWDT', '240');
Insert Into MFTER (TERPAR, TERVAL) Values ('TER_TEDHGT', '320');
Insert Into MFTER (TERPAR, TERVAL) Values ('TER_TEDUPB', '26');
Insert Into MFTER (TERPAR, TERVAL) Values ('TER_TEDLOB', '26');
Insert Into MFTER (TERPAR, TERVAL) Values ('ROT_MOD', '2');
Insert Into MFTER (TERPAR, TERVAL) Values ('APP_RESIZE', '3');
Insert Into MFTER (TERPAR, TERVAL) Values ('APP_RESIZE_FONT', '2');
Insert Into MFTER (TERPAR, TERVAL) Values ('EVN_KEY', '2');
Insert Into MFTER (TERPAR, TERVAL) Values ('GLOBAL_KEYWORD_STATE', '1');
Insert Into MFTER (TERPAR, TERVAL) Values ('ALFCLR', '1');
Insert Into MFTER (TERPAR, TERVAL) Values ('PRJ_IDLE_TIME', '0');
Insert Into MFTER (TERPAR, TERVAL) Values ('DECIMAL_SEPARATOR', '.');
Insert Into MFTER (TERPAR, TERVAL) Values ('THOUSAND_SEPARATOR', ',');
Insert Into MFTER (TERPAR, TERVAL) Values ('CURRENCY_SYMBOL', '$');
Insert Into MFTER (TERPAR, TERVAL) Values ('CURRENCY_DECIMAL_PLACES', '2');

-- The first page: full screen with a title bar, white.
Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD,
                   PAGEVN, PAGXP2, PAGYP2, PAGWD2, PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR)
Values (1, 1, 240, 294, 1, 'Example', 0, 0, 0, '255255255', 1,
        '', 0, 0, 320, 214, 0, 0, 1, 0);

-- Controls, in focus order: 1 Label, 2 Input (text, bound to VAR(0)), 3 Button, 4 Table.
Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDWRP)
Values (1, 1, 1, 8, 8, 60, 20, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '255255255', 1, 'Code:', 'lblCode', 0);

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDIPT, PGDMXL, PGDSVR, PGDNOM, PGDBDR, PGDHTX)
Values (1, 2, 2, 72, 8, 160, 20, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '255255255', 2, 1, '10', 0, 'txtCode', 1,
        'Item code');

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDEVN)
Values (1, 3, 5, 8, 36, 224, 24, 1, 1, 'Tahoma', 9, '000000000', 1, 2, '192192192', 3, 'Refresh', 'btnRefresh',
        'X1');

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDNOM, PGDSHD, PGDSFS, PGDSFC, PGDSFP, PGDSBC,
                   PGDTOS, PGDORB, PGDBDR)
Values (1, 4, 9, 8, 68, 224, 216, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '255255255', 4, 'tblItems', 1, 9,
        '000000000', 1, '192192192', 2, 'CODE', 1);

-- The Table's columns, bound to Items.
Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTXT, PTDWDT, PTDALI, PTDIPT, PTDVSB, PTDMXL)
Values (4, 0, 1, 'Items', 'CODE', 'Code', 60, 1, 1, 1, -1);
Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTXT, PTDWDT, PTDALI, PTDIPT, PTDVSB, PTDMXL)
Values (4, 0, 2, 'Items', 'NAME', 'Name', 120, 1, 1, 1, -1);
Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTXT, PTDWDT, PTDALI, PTDIPT, PTDVSB, PTDMXL, PTDRND)
Values (4, 0, 3, 'Items', 'QTY', 'Qty', 40, 3, 2, 1, -1, '0');

-- The button refreshes the page's data-bound controls (command 21).
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, 3, 'X1', 1, 21, '', 1);

-- The data table Items, local (no database profile).
Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'Items', 0, 'Y');
Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN) Values (1, 'CODE', 1, '10', '0', 1, 1, 'Y');
Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN) Values (1, 'NAME', 1, '50', '0', 0, 2, 'Y');
Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN) Values (1, 'QTY', 2, '0', '0', 0, 3, 'Y');
