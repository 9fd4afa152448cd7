object PanelFormB: TPanelFormB
  Caption = 'Panel B'
  object DatabaseB: TDatabase
    DatabaseName = 'SALES'
    Left = 8
    Top = 40
  end
  object QueryB: TQuery
    DatabaseName = 'SALES'
    SQL.Strings = (
      'select * from TABLE_B')
    Left = 8
    Top = 8
  end
end
