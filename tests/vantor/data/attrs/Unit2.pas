unit Unit2;

interface

uses
  Classes, Forms;

type
  TForm2 = class(TForm1)
  end;

var
  Form2: TForm2;

implementation

{$R *.dfm}

end.
