unit DataMod;

interface

uses
  SysUtils, Classes, DB, IBDatabase, IBCustomDataSet, IBQuery, IBSQL, IBScript;

type
  TDM = class(TDataModule)
    IBDatabase1: TIBDatabase;
    IBTransaction1: TIBTransaction;
    CountSQL: TIBSQL;
    UpgradeScript: TIBScript;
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
