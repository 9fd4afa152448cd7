unit Orders;

interface

uses
  SysUtils, Classes, DB, FIBDatabase, pFIBDatabase, FIBDataSet, pFIBDataSet, FIBQuery,
  pFIBQuery;

type
  TOrdersModule = class(TDataModule)
    Db: TpFIBDatabase;
    WriteTr: TpFIBTransaction;
    SnapTr: TpFIBTransaction;
    Orders: TpFIBDataSet;
    Lines: TpFIBDataSet;
    MarkSeen: TpFIBQuery;
  end;

var
  OrdersModule: TOrdersModule;

implementation

{$R *.dfm}

end.
