unit Unit2;

interface

uses
  Classes, Forms, DB, JexAccess, Unit1;

type
  TForm2 = class(TForm1)
    Query3: TJexQuery;
  end;

var
  Form2: TForm2;

implementation

{$R *.dfm}

end.
