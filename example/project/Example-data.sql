-- The data database of the example project: the table Items as the project's table
-- definitions describe it (with the M_SYN column), and a few synchronised rows.
Create Table "Items" ("CODE" NVARCHAR(10), "NAME" NVARCHAR(50), "QTY" INT, M_SYN NVARCHAR(1),PRIMARY KEY ("CODE"));
Insert Into "Items" ("CODE", "NAME", "QTY", M_SYN) Values ('A100', 'Bolt M6', 120, 'Y');
Insert Into "Items" ("CODE", "NAME", "QTY", M_SYN) Values ('A200', 'Nut M6', 300, 'Y');
Insert Into "Items" ("CODE", "NAME", "QTY", M_SYN) Values ('B310', 'Washer 6 mm', 75, 'Y');
