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
    Legacy: TTable;
    Prices: TQuery;
  end;

var
  DataMod: TDataMod;

implementation

{$R *.dfm}

end.
