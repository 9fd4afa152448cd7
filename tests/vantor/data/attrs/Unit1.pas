unit Unit1;

interface

uses
  Classes, Forms, DB, JexAccess;

type
  TForm1 = class(TForm)
  end;

var
  Form1: TForm1;

implementation

{$R *.dfm}

end.
