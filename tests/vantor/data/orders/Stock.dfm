object StockForm: TStockForm
  Left = 0
  Top = 0
  Caption = 'Stock'
  ClientHeight = 300
  ClientWidth = 400
  object StockConn: TJexConnection
    Left = 24
    Top = 16
  end
  object ItemQuery: TJexQuery
    Connection = StockConn
    FieldDefs = <
      item
        Name = 'ITEM_ID'
        DataType = ftInteger
      end
      item
        Name = 'TITLE'
        DataType = ftString
        Size = 30
      end>
    Left = 80
    Top = 16
    object ItemQueryITEM_ID: TIntegerField
      FieldName = 'ITEM_ID'
    end
    object ItemQueryTITLE: TStringField
      FieldName = 'TITLE'
      Size = 30
    end
  end
  object LooseQuery: TJexQuery
    Left = 136
    Top = 16
  end
end
