unit Orders;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, DBTables, DBAccess, Jex, MemDS, JexError;

type
  TOrdersForm = class(TForm)
    Orders: TJexTable;
    Items: TJexQuery;
    ItemsSource: TDataSource;
    UpdateItems: TJexUpdateSQL;
  end;

var
  OrdersForm: TOrdersForm;

implementation

{$R *.DFM}

end.
