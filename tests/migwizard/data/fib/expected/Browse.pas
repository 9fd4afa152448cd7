unit Browse;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, FIBDatabase, DBAccess, MemDS, KySQLMonitor, KyAlerter, KyScript, Jex, JexScript, JexAlerter, JexSQLMonitor, JexError, JexAdmin, pFIBDatabase, FIBDataSet,
  pFIBDataSet, FIBQuery, pFIBQuery;

type
  TBrowseForm = class(TForm)
    Database: TJexConnection;
    ReadTransaction: TJexTransaction;
    WriteTransaction: TJexTransaction;
    Customers: TJexQuery;
    Touch: TJexSQL;
    CustomersSource: TDataSource;
  end;

var
  BrowseForm: TBrowseForm;

implementation

{$R *.dfm}

end.
