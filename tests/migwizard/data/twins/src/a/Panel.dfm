object PanelFormA: TPanelFormA
  Caption = 'Panel A'
  object QueryA: TQuery
    SQL.Strings = (
      'select * from TABLE_A')
    Left = 8
    Top = 8
  end
end
