unit About;

interface

uses
  Classes, Forms, StdCtrls;

type
  TAboutBox = class(TForm)
    Title: TLabel;
  end;

implementation

{$R *.dfm}

end.
