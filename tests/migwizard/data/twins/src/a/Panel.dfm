object PanelFormA: TPanelFormA
  Caption = 'Panel A'
  object DatabaseA: TDatabase
    DatabaseName = 'SALES'
    Left = 8
    Top = 40
  end
  object QueryA: TQuery
    DatabaseName = 'SALES'
    SQL.Strings = (
      'select * from TABLE_A')
    Left = 8
    Top = 8
  end
end
