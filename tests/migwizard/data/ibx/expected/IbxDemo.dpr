program IbxDemo;

uses
  Forms,
  DataMod in 'DataMod.pas' {DM: TDataModule},
  Customers in 'forms\Customers.pas' {CustomersForm};

{$R *.res}

begin
  Application.Initialize;
  Application.CreateForm(TDM, DM);
  Application.CreateForm(TCustomersForm, CustomersForm);
  Application.Run;
end.
