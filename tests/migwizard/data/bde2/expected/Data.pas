unit Data;

interface

uses
  SysUtils, Classes, DB, DBTables, DBAccess, Jex, MemDS, JexError;

type
  TDataMod = class(TDataModule)
    MainDb: TJexConnection;
    MainDbTransaction: TJexTransaction;
    ArchiveDb: TJexConnection;
    ArchiveDbTransaction: TJexTransaction;
    Customers: TJexTable;
    CustomerSource: TDataSource;
    Orders: TJexTable;
    Products: TJexTable;
    OrderLines: TJexTable;
    Invoices: TJexTable;
    Payments: TJexTable;
    Legacy: TJexTable;
    Prices: TJexQuery;
  end;

var
  DataMod: TDataMod;

implementation

{$R *.dfm}

end.
