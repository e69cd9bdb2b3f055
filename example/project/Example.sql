-- The example project "Example": a small data-entry application over the data table
-- Items. Page 1 lists the items in a table; its "New item" button opens page 2, a form
-- whose inputs and "Save" button add an item (with M_SYN 'N', to be synchronised). Run by qclient-mkproject after it has created every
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

-- Page 1, the list: full screen with a title bar, white.
Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD,
                   PAGEVN, PAGXP2, PAGYP2, PAGWD2, PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR)
Values (1, 1, 240, 294, 1, 'Example', 0, 0, 0, '255255255', 1,
        'X4', 0, 0, 320, 214, 0, 0, 1, 0);

-- Its controls, in focus order: 1 Label, 4 Table, 3 Button "New item", 5 Button "Refresh",
-- 6 Button "Exit".
Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDWRP)
Values (1, 1, 1, 8, 8, 224, 20, 1, 1, 'Tahoma', 9, '000000000', 1, 1, '255255255', 1, 'Items on hand', 'lblTitle', 0);

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDNOM, PGDSHD, PGDSFS, PGDSFC, PGDSFP, PGDSBC,
                   PGDTOS, PGDORB, PGDBDR)
Values (1, 4, 9, 8, 32, 224, 212, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '255255255', 2, 'tblItems', 1, 9,
        '000000000', 1, '192192192', 2, 'CODE', 1);

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDEVN)
Values (1, 3, 5, 8, 252, 72, 30, 1, 1, 'Tahoma', 9, '000000000', 1, 2, '192192192', 3, 'New item', 'btnNew',
        'X1');

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDEVN)
Values (1, 5, 5, 84, 252, 72, 30, 1, 1, 'Tahoma', 9, '000000000', 1, 2, '192192192', 4, 'Refresh', 'btnRefresh',
        'X1');

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDEVN)
Values (1, 6, 5, 160, 252, 72, 30, 1, 1, 'Tahoma', 9, '000000000', 1, 2, '192192192', 5, 'Exit', 'btnExit',
        'X1');

-- The Table's columns, bound to Items.
Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTXT, PTDWDT, PTDALI, PTDIPT, PTDVSB, PTDMXL)
Values (4, 0, 1, 'Items', 'CODE', 'Code', 60, 1, 1, 1, -1);
Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTXT, PTDWDT, PTDALI, PTDIPT, PTDVSB, PTDMXL)
Values (4, 0, 2, 'Items', 'NAME', 'Name', 120, 1, 1, 1, -1);
Insert Into MFPTD (PTDIDC, PTDPAR, PTDORD, PTDIDP, PTDSCI, PTDTXT, PTDWDT, PTDALI, PTDIPT, PTDVSB, PTDMXL, PTDRND)
Values (4, 0, 3, 'Items', 'QTY', 'Qty', 40, 3, 2, 1, -1, '0');

-- Command 21 refreshes the page's data-bound controls; its fields are the kind (1: the
-- contents again), the reset of the values (0) and the fill option (0: at once). The
-- page fills its Table when it opens (OpenForm, X4); "New item" opens page 2 (command
-- 1, FORM(2)) and refreshes the Table when the form is closed; "Refresh" refreshes it;
-- "Exit" closes the page (command 23), and with the first page the program ends.
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA)
Values (1, -2, 'X4', 1, 21, '1' || char(2) || '0' || char(2) || '0', 6);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, 3, 'X1', 1, 1, 'FORM(2)', 1);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA)
Values (1, 3, 'X1', 2, 21, '1' || char(2) || '0' || char(2) || '0', 7);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA)
Values (1, 5, 'X1', 1, 21, '1' || char(2) || '0' || char(2) || '0', 2);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, 6, 'X1', 1, 23, '', 8);

-- Page 2, the form: the same size, light grey.
Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGPOS, PAGXPS, PAGYPS, PAGBCR, PAGHDD,
                   PAGEVN, PAGXP2, PAGYP2, PAGWD2, PAGHG2, PAGVSC, PAGHSC, PAGTBR, PAGSBR)
Values (2, 1, 240, 294, 0, 'New item', 0, 0, 0, '240240240', 1,
        '', 0, 0, 320, 214, 0, 0, 1, 0);

-- Labels 1, 3 and 5 beside the Inputs 2 (code: text of at most 10 characters), 4 (name:
-- text of at most 50) and 6 (quantity: a whole number, no sign), then the Buttons 7
-- "Save" and 8 "Cancel". The focus order (PGDFOR) goes through the Inputs first, so the
-- form opens with the code Input ready for typing, then the Buttons, then the Labels.
Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDWRP)
Values (2, 1, 1, 8, 12, 60, 20, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '-1', 6, 'Code:', 'lblCode', 0),
       (2, 3, 1, 8, 44, 60, 20, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '-1', 7, 'Name:', 'lblName', 0),
       (2, 5, 1, 8, 76, 60, 20, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '-1', 8, 'Quantity:', 'lblQty', 0);

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDIPT, PGDMXL, PGDDEC, PGDNOM, PGDBDR, PGDHTX)
Values (2, 2, 2, 72, 10, 160, 22, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '255255255', 1, 1, '10', '', 'txtCode', 1,
        'Item code'),
       (2, 4, 2, 72, 42, 160, 22, 1, 1, 'Tahoma', 9, '000000000', 0, 1, '255255255', 2, 1, '50', '', 'txtName', 1,
        'Item name'),
       (2, 6, 2, 72, 74, 80, 22, 1, 1, 'Tahoma', 9, '000000000', 0, 3, '255255255', 3, 2, '', '0', 'txtQty', 1,
        'Quantity');

Insert Into MFPGD (PGDIDJ, PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDFNT, PGDFNS,
                   PGDFNC, PGDFNP, PGDJTF, PGDBCR, PGDFOR, PGDTXT, PGDNOM, PGDEVN)
Values (2, 7, 5, 8, 252, 108, 30, 1, 1, 'Tahoma', 9, '000000000', 1, 2, '000160000', 4, 'Save', 'btnSave', 'X1'),
       (2, 8, 5, 124, 252, 108, 30, 1, 1, 'Tahoma', 9, '000000000', 1, 2, '192192192', 5, 'Cancel', 'btnCancel',
        'X1');

-- "Save" inserts the item (command 22: insert into Items, the code and name as texts,
-- the quantity as a number, each from its Input); when the insert succeeded (IF, 31:
-- ERRORCODE = 0) it closes the form (command 23), otherwise (ELSE, 25) a message box
-- (command 5: caption, text, icon 4 (exclamation), button set 1 (OK), default 1, no
-- target) shows why - a code that is already there, for one - and the form stays with
-- what was typed (END IF, 32). "Cancel" closes it. The command's fields are separated by
-- U+0002, its column items by U+0004 and an item's parts (column, value type, pattern,
-- expression) by U+0005; a condition's parts (operand, comparison, operand) by U+0011.
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA)
Values (2, 7, 'X1', 1, 22,
        char(2) || '1' || char(2) || 'TBL(Items)' || char(2) ||
        'COL(CODE)' || char(5) || '1' || char(5) || char(5) || 'CTRL(2)' || char(4) ||
        'COL(NAME)' || char(5) || '1' || char(5) || char(5) || 'CTRL(4)' || char(4) ||
        'COL(QTY)' || char(5) || '2' || char(5) || char(5) || 'CTRL(6)' || char(2) || '0', 3);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA)
Values (2, 7, 'X1', 2, 31, 'ERRORCODE' || char(17) || '301=' || char(17) || '3010', 9);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (2, 7, 'X1', 3, 23, '', 4);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (2, 7, 'X1', 4, 25, '', 10);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA)
Values (2, 7, 'X1', 5, 5,
        '"Not saved"' || char(2) || 'ERRORMSG' || char(2) || '4' || char(2) || '1' || char(2) || '1' || char(2) || '',
        11);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (2, 7, 'X1', 6, 32, '', 12);
Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (2, 8, 'X1', 1, 23, '', 5);

-- The data table Items, local (no database profile).
Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'Items', 0, 'Y');
Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN) Values (1, 'CODE', 1, '10', '0', 1, 1, 'Y');
Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN) Values (1, 'NAME', 1, '50', '0', 0, 2, 'Y');
Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN) Values (1, 'QTY', 2, '0', '0', 0, 3, 'Y');
