unit Orders;

interface

uses
  SysUtils, Classes, DB, FIBDatabase, DBAccess, MemDS, KySQLMonitor, KyAlerter, KyScript, Jex, JexScript, JexAlerter, JexSQLMonitor, JexError, JexAdmin, pFIBDatabase, FIBDataSet, pFIBDataSet, FIBQuery,
  pFIBQuery;

type
  TOrdersModule = class(TDataModule)
    Db: TJexConnection;
    WriteTr: TJexTransaction;
    SnapTr: TJexTransaction;
    Orders: TJexQuery;
    Lines: TJexQuery;
    MarkSeen: TJexSQL;
  end;

var
  OrdersModule: TOrdersModule;

implementation

{$R *.dfm}

end.
