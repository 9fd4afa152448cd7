program Shop;

uses
  Forms,
  Orders in 'Orders.pas' {OrdersModule: TDataModule},
  Lookup in 'Lookup.pas' {LookupFrame: TFrame};

{$R *.res}

begin
  Application.Initialize;
  Application.CreateForm(TOrdersModule, OrdersModule);
  Application.Run;
end.
