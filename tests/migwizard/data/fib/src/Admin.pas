unit Admin;

interface

uses
  SysUtils, Classes, FIBDatabase, pFIBDatabase, IBServices, pFIBErrorHandler;

type
  TAdminModule = class(TDataModule)
    Backup: TpFIBBackupService;
    Restore: TpFIBRestoreService;
    Validation: TpFIBValidationService;
    Security: TpFIBSecurityService;
    Statistics: TpFIBStatisticalService;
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
    on E: EFIBError do
      raise Exception.Create('Backup failed: ' + E.Message);
  end;
end;

end.
