object CustomersForm: TCustomersForm
  Left = 0
  Top = 0
  Caption = 'Kunden – Übersicht'
  ClientHeight = 320
  ClientWidth = 480
  PixelsPerInch = 96
  TextHeight = 13
  object Grid: TDBGrid
    Left = 0
    Top = 0
    Width = 480
    Height = 320
    Align = alClient
    DataSource = CustomersSource
    TabOrder = 0
  end
  object Customers: TJexQuery
    Connection = DM.IBDatabase1
    Transaction = DM.IBTransaction1
    SQL.Strings = (
            'select ID, NAME, REGION from CUSTOMERS')
    SQLUpdate.Strings = (
            'update CUSTOMERS set NAME = :NAME where ID = :OLD_ID')
    SQLDelete.Strings = (
            'delete from CUSTOMERS where ID = :OLD_ID')
    KeyFields = 'ID'
    KeyGenerator = 'GEN_CUSTOMERS'
    GeneratorMode = gmInsert
    Left = 24
    Top = 24
    AutoCommit = True
  end
  object Orders: TJexQuery
    Connection = DM.IBDatabase1
    Transaction = DM.IBTransaction1
    MasterSource = CustomersSource
    SQL.Strings = (
            'select * from ORDERS where CUSTOMER_ID = :ID'
            'and STATUS <> ''storniert – ß''')
    UniDirectional = True
    KeyFields = 'ID'
    Left = 64
    Top = 24
    AutoCommit = True
  end
  object Regions: TJexTable
    Connection = DM.IBDatabase1
    TableName = 'REGIONS'
    IndexFieldNames = 'CODE'
    Left = 104
    Top = 24
    AutoCommit = True
  end
  object Cities: TJexTable
    Connection = DM.IBDatabase1
    TableName = 'CITIES'
    Left = 184
    Top = 24
    AutoCommit = True
    IndexFieldNames = 'NAME CIS'
  end
  object Visits: TJexTable
    Connection = DM.IBDatabase1
    TableName = 'VISITS'
    IndexFieldNames = 'CUSTOMER_ID;VISITED_AT'
    MasterFields = 'ID'
    MasterSource = CustomersSource
    Left = 264
    Top = 24
    AutoCommit = True
    DetailFields = 'CUSTOMER_ID'
  end
  object Contacts: TJexTable
    Connection = DM.IBDatabase1
    TableName = 'CONTACTS'
    MasterFields = 'ID'
    MasterSource = CustomersSource
    Left = 304
    Top = 24
    AutoCommit = True
    IndexFieldNames = 'CUSTOMER_ID;NAME'
    DetailFields = 'CUSTOMER_ID'
  end
  object Payments: TJexQuery
    Connection = DM.IBDatabase1
    Transaction = DM.IBTransaction1
    SQL.Strings = (
            'select ID, AMOUNT from PAYMENTS')
    KeyFields = 'ID'
    KeyGenerator = 'GEN_PAYMENTS'
    GeneratorMode = gmPost
    GeneratorStep = 2
    Left = 224
    Top = 24
    AutoCommit = True
  end
  object CustomersSource: TDataSource
    DataSet = Customers
    Left = 144
    Top = 24
  end
end
