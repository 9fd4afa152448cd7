unit Admin;

interface

uses
  SysUtils, Classes, FIBDatabase, DBAccess, MemDS, KySQLMonitor, KyAlerter, KyScript, Jex, JexScript, JexAlerter, JexSQLMonitor, JexError, JexAdmin, pFIBDatabase, IBServices, pFIBErrorHandler;

type
  TAdminModule = class(TDataModule)
    Backup: TJexBackupService;
    Restore: TJexRestoreService;
    Validation: TJexValidationService;
    Security: TJexSecurityService;
    Statistics: TJexStatisticalService;
    procedure RunBackup(const FileName: string);
  end;

var
  AdminModule: TAdminModule;

implementation

{$R *.dfm}

procedure TAdminModule.RunBackup(const FileName: string);
begin
  Backup.BackupFile.Text := FileName;
  try
    Backup.Active := True;
    Backup.ServiceStart;
  except
    on E: EJexError do
      raise Exception.Create('Backup failed: ' + E.Message);
  end;
end;

end.
