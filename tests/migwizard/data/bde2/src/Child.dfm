inherited ChildForm: TChildForm
  Caption = 'Child'
  inherited Query1: TQuery
    DatabaseName = 'ARCH'
    SQL.Strings = (
      'select * from CUSTOMERS where ACTIVE = 1')
  end
  object Extra: TQuery [1]
    DatabaseName = 'SALES'
    SQL.Strings = (
      'select 1 from RDB$DATABASE')
    Left = 48
    Top = 8
    ParamData = <
      item [0]
        DataType = ftInteger
        Name = 'N'
        ParamType = ptInput
      end>
  end
end
