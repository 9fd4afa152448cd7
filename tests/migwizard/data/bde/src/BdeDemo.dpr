program BdeDemo;

uses
  Forms,
  Main in 'Main.pas' {MainForm},
  Orders in 'Orders.pas' {OrdersForm},
  Util in 'Util.pas';

{$R *.res}

begin
  Application.Initialize;
  Application.CreateForm(TMainForm, MainForm);
  Application.CreateForm(TOrdersForm, OrdersForm);
  Application.Run;
end.
