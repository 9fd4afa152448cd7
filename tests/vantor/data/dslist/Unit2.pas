unit Unit2;

interface

uses
  Classes, Forms, DB, JexAccess;

type
  TForm2 = class(TForm)
    Conn2: TJexConnection;
    Orders: TJexQuery;
  end;

var
  Form2: TForm2;

implementation

{$R *.dfm}

end.
