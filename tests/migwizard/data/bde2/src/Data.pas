unit Data;

interface

uses
  SysUtils, Classes, DB, DBTables;

type
  TDataMod = class(TDataModule)
    MainDb: TDatabase;
    ArchiveDb: TDatabase;
    Customers: TTable;
    CustomerSource: TDataSource;
    Orders: TTable;
    Products: TTable;
    OrderLines: TTable;
    Invoices: TTable;
    Payments: TTable;
    Legacy: TTable;
    Prices: TQuery;
  end;

var
  DataMod: TDataMod;

implementation

{$R *.dfm}

end.
