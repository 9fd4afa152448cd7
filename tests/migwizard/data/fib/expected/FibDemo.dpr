program FibDemo;

uses
  Forms,
  Admin in 'Admin.pas' {AdminModule: TDataModule},
  Browse in 'Browse.pas' {BrowseForm};

{$R *.res}

begin
  Application.Initialize;
  Application.CreateForm(TAdminModule, AdminModule);
  Application.CreateForm(TBrowseForm, BrowseForm);
  Application.Run;
end.
