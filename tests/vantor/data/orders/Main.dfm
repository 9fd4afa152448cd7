object MainForm: TMainForm
  Left = 0
  Top = 0
  Caption = 'Orders'
  ClientHeight = 300
  ClientWidth = 400
  object OrdConn: TJexConnection
    Left = 24
    Top = 16
  end
  object CustQuery: TJexQuery
    Connection = OrdConn
    FieldDefs = <
      item
        Name = 'CUST_ID'
        DataType = ftInteger
      end
      item
        Name = 'NAME'
        DataType = ftString
        Size = 40
      end>
    Left = 80
    Top = 16
    object CustQueryCUST_ID: TIntegerField
      FieldName = 'CUST_ID'
    end
    object CustQueryNAME: TStringField
      FieldName = 'NAME'
      Size = 40
    end
  end
  object CustSource: TJexDataSource
    DataSet = CustQuery
    Left = 136
    Top = 16
  end
  object OrdTable: TJexQuery
    Connection = OrdConn
    MasterSource = CustSource
    FieldDefs = <
      item
        Name = 'ORD_ID'
        DataType = ftInteger
      end
      item
        Name = 'CUST_ID'
        DataType = ftInteger
      end
      item
        Name = 'AMOUNT'
        DataType = ftFloat
      end>
    Left = 192
    Top = 16
    object OrdTableORD_ID: TIntegerField
      FieldName = 'ORD_ID'
    end
    object OrdTableCUST_ID: TIntegerField
      FieldName = 'CUST_ID'
    end
  end
end
