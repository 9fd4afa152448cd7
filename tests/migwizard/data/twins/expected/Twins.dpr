program Twins;

uses
  Forms,
  PanelA in 'a\Panel.pas' {PanelFormA},
  PanelB in 'b\Panel.pas' {PanelFormB};

begin
  Application.Initialize;
  Application.Run;
end.
