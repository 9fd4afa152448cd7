object AdminModule: TAdminModule
  OldCreateOrder = False
  Height = 240
  Width = 360
  object Backup: TJexBackupService
    Server = 'db.example.com'
    Protocol = TCP
    LoginPrompt = False
    Params.Strings = (
            'user_name=SYSDBA'
            'password=masterkey')
    Database = '/data/crm.fdb'
    BackupFile.Strings = (
            '/backup/crm.fbk')
    Options = [boIgnoreLimbo, boMetadataOnly, boNoGarbageCollection]
    Left = 24
    Top = 16
  end
  object Restore: TJexRestoreService
    Server = 'db.example.com'
    Protocol = NetBEUI
    ClientLibrary = 'fbclient.dll'
    BackupFile.Strings = (
            '/backup/crm.fbk')
    Options = [roDeactivateIndexes, roReplace, roUseAllSpace]
    PageSize = 8192
    Left = 96
    Top = 16
  end
  object Validation: TJexValidationService
    Server = 'db.example.com'
    Database = '/data/crm.fdb'
    Options = [voCheckDB, voMendDB]
    GlobalAction = tgRollbackGlobal
    Left = 168
    Top = 16
  end
  object Security: TJexSecurityService
    Server = 'db.example.com'
    Protocol = SPX
    SecurityAction = saAddUser
    UserName = 'CLERK'
    UserInfo.FirstName = 'Anna'
    UserInfo.LastName = 'Berg'
    UserInfo.SQLRole = 'SALES'
    UserInfo.UserID = 0
    UserInfo.GroupID = 0
    Left = 240
    Top = 16
  end
  object Statistics: TJexStatisticalService
    Server = 'db.example.com'
    Protocol = TCP
    Database = '/data/crm.fdb'
    Options = [soDataPages, soHeaderPages, soSystemRelations]
    Left = 24
    Top = 80
  end
end
