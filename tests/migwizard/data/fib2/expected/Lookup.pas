unit Lookup;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, FIBDataSet, DBAccess, MemDS, KySQLMonitor, KyAlerter, KyScript, Jex, JexScript, JexAlerter, JexSQLMonitor, JexError, JexAdmin, pFIBDataSet;

type
  TLookupFrame = class(TFrame)
    Customers: TJexQuery;
    CustomersSource: TDataSource;
  end;

implementation

{$R *.dfm}

end.
