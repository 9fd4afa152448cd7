object AdminModule: TAdminModule
  OldCreateOrder = False
  Height = 240
  Width = 360
  object Backup: TpFIBBackupService
    ServerName = 'db.example.com'
    Protocol = TCP
    LoginPrompt = False
    Params.Strings = (
      'user_name=SYSDBA'
      'password=masterkey')
    DatabaseName = '/data/crm.fdb'
    BackupFile.Strings = (
      '/backup/crm.fbk')
    Options = [IgnoreLimbo, MetadataOnly, NoGarbageCollection]
    Left = 24
    Top = 16
  end
  object Restore: TpFIBRestoreService
    ServerName = 'db.example.com'
    Protocol = NamedPipe
    LibraryName = 'fbclient.dll'
    DatabaseName.Strings = (
      '/data/crm_restored.fdb')
    BackupFile.Strings = (
      '/backup/crm.fbk')
    Options = [DeactivateIndexes, OnlyMetadata, Replace, FixFssData, UseAllSpace]
    PageSize = 8192
    Left = 96
    Top = 16
  end
  object Validation: TpFIBValidationService
    ServerName = 'db.example.com'
    Protocol = Local
    DatabaseName = '/data/crm.fdb'
    Options = [LimboTransactions, CheckDB, SweepDB, MendDB]
    GlobalAction = RollbackGlobal
    Left = 168
    Top = 16
  end
  object Security: TpFIBSecurityService
    ServerName = 'db.example.com'
    Protocol = SPX
    SecurityAction = ActionAddUser
    UserName = 'CLERK'
    FirstName = 'Anna'
    LastName = 'Berg'
    SQlRole = 'SALES'
    UserID = 0
    GroupID = 0
    Left = 240
    Top = 16
  end
  object Statistics: TpFIBStatisticalService
    ServerName = 'db.example.com'
    Protocol = TCP
    DatabaseName = '/data/crm.fdb'
    Options = [DataPages, HeaderPages, SystemRelations]
    Left = 24
    Top = 80
  end
end
