object CustomersForm: TCustomersForm
  Caption = 'Customers'
  ClientWidth = 600
  ClientHeight = 400
  object CustLocal: TJexQuery
    Connection = LookData.LookConn
    Left = 16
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
      end
      item
        Name = 'CITY'
        DataType = ftString
        Size = 30
      end>
    object CustLocalID: TIntegerField
      FieldName = 'ID'
    end
    object CustLocalNAME: TStringField
      FieldName = 'NAME'
      Size = 40
    end
    object CustLocalCITY: TStringField
      FieldName = 'CITY'
      Size = 30
    end
  end
  object CustPanel: TPanel
    Left = 8
    Top = 60
    Width = 580
    Height = 300
  end
  object CustEdit: TDBEdit
    Left = 424
    Top = 20
  end
end
