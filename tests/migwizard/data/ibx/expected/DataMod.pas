unit DataMod;

interface

uses
  SysUtils, Classes, DB, IBDatabase, DBAccess, Jex, JexScript, MemDS, JexError, IBCustomDataSet, IBQuery, IBSQL, IBScript;

type
  TDM = class(TDataModule)
    IBDatabase1: TJexConnection;
    IBTransaction1: TJexTransaction;
    CountSQL: TJexSQL;
    UpgradeScript: TJexScript;
  public
    function CustomerCount: Integer;
  end;

var
  DM: TDM;

implementation

{$R *.dfm}

function TDM.CustomerCount: Integer;
begin
  CountSQL.ExecQuery;
  Result := CountSQL.Fields[0].AsInteger;
  CountSQL.Close;
end;

end.
