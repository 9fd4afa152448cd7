object PanelFormA: TPanelFormA
  Caption = 'Panel A'
  object DatabaseA: TJexConnection
    Database = 'SALES'
    Left = 8
    Top = 40
  end
  object QueryA: TJexQuery
    Connection = PanelFormA.DatabaseA
    SQL.Strings = (
            'select * from TABLE_A')
    Left = 8
    Top = 8
    AutoCommit = True
  end
end
