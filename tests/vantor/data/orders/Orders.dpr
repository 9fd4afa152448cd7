program Orders;

uses
  Forms,
  Main in 'Main.pas' {MainForm},
  Stock in 'Stock.pas' {StockForm};

begin
  Application.Initialize;
  Application.CreateForm(TMainForm, MainForm);
  Application.CreateForm(TStockForm, StockForm);
  Application.Run;
end.
