object CoreData: TCoreData
  Width = 320
  Height = 200
  object CoreConn: TJexConnection
    Left = 24
    Top = 16
  end
  object CustQuery: TJexQuery
    Connection = CoreConn
    SQL.Strings = (
      'select ID, NAME from CUSTOMER')
    Left = 96
    Top = 16
    FieldDefs = <
      item
        Name = 'ID'
        DataType = ftInteger
      end
      item
        Name = 'NAME'
        DataType = ftString
        Size = 40
      end>
    object CustQueryID: TIntegerField
      FieldName = 'ID'
    end
  end
  object CustSource: TJexDataSource
    DataSet = CustQuery
    Left = 168
    Top = 16
  end
end
