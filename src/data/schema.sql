-- The Lotbook database (dbLotbook.s3db). The program never creates tables:
-- the set-up step makes the file from this script.
--
-- Keys and collations are chosen so that every lookup of a scan is an index
-- search: GOODS.KOD is the row key, the barcode columns compare without regard
-- to case like their indexes, and supplier codes are indexed by supplier.

-- Goods catalogue: a tree of groups (ISELEM 0) and goods items.
CREATE TABLE GOODS (
    KOD      INTEGER PRIMARY KEY,
    ISELEM   INTEGER,
    PARENT   INTEGER,
    NAME     VARCHAR(100),
    PRICE    DOUBLE,
    IsDiv    INTEGER,
    EdUch    VARCHAR(20),
    SrokHran INTEGER,
    Articul  VARCHAR(40)
);
CREATE INDEX idx_Goods_Parent ON GOODS(PARENT);
CREATE INDEX idx_Goods_Articul ON GOODS(Articul);

-- Barcodes: any number per goods item; a barcode may belong to several goods.
CREATE TABLE ShtrCodes (
    Kod      INTEGER COLLATE NOCASE,
    ShtrCode VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX idx_ShtrCodes_ShtrCode ON ShtrCodes(ShtrCode COLLATE NOCASE);
CREATE INDEX idx_ShtrCodes_Kod ON ShtrCodes(Kod COLLATE NOCASE);

-- Suppliers.
CREATE TABLE Postav (
    Kod    INTEGER PRIMARY KEY,
    Name   VARCHAR(100),
    Zak    VARCHAR(250),
    UrName VARCHAR(250),
    Okpo   VARCHAR(20)
);
CREATE INDEX idx_postav_okpo ON Postav(Okpo);

-- A supplier's own codes for goods.
CREATE TABLE TovKodPost (
    TovKod     INTEGER,
    PostKod    INTEGER,
    TovKodPost INTEGER
);
CREATE INDEX idx_TovKodPost_Post ON TovKodPost(PostKod, TovKodPost);

-- Open supplier orders; (PostKod, TovKod) is one order line.
CREATE TABLE Zakazi (
    PostKod INTEGER,
    TovKod  INTEGER,
    Kvo     DOUBLE,
    KvoPrih DOUBLE,
    Price   DOUBLE
);
CREATE INDEX idx_zakazi_postkod ON Zakazi(PostKod);

-- Document headers. Numbers of deleted documents are never given out again.
-- DocDate is a Julian day number.
CREATE TABLE DocsHead (
    IdDoc     INTEGER PRIMARY KEY AUTOINCREMENT,
    DocType   INTEGER,
    DocDate   DOUBLE,
    StringCnt INTEGER,
    Comment   VARCHAR(250),
    IdObj1    INTEGER
);

-- Document lines, identified by (IdDoc, NumStr). DateReal is a Julian day number.
CREATE TABLE DocsStr (
    IdDoc      INTEGER,
    NumStr     INTEGER,
    Tov        INTEGER,
    Kvo        DOUBLE,
    FindKey    VARCHAR(50),
    ErrorState INTEGER,
    Comment    VARCHAR(250),
    Price      DOUBLE,
    NumStrPrih INTEGER,
    DateReal   DOUBLE
);
CREATE INDEX idx_DocsStr_IdDoc ON DocsStr(IdDoc, NumStr);
-- Codes used in earlier lines are looked up when a scan finds nothing else.
CREATE INDEX idx_DocsStr_FindKey ON DocsStr(FindKey);

-- The placeholder goods of lines whose goods the catalogue does not know, and
-- the choice of no supplier.
INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, SrokHran)
VALUES (999999999, 1, 0, 'Нов.тов.', 0, 0, 0, 0);
INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo)
VALUES (999999999, '0-<Без поставщика>', '', '<Без поставщика>', '');
