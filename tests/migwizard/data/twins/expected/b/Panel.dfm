object PanelFormB: TPanelFormB
  Caption = 'Panel B'
  object DatabaseB: TJexConnection
    Database = 'SALES'
    Left = 8
    Top = 40
  end
  object QueryB: TJexQuery
    Connection = PanelFormB.DatabaseB
    SQL.Strings = (
            'select * from TABLE_B')
    Left = 8
    Top = 8
    AutoCommit = True
  end
end
