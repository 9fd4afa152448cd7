unit Unit1;

interface

uses
  Classes, Forms, DB, JexAccess;

type
  TForm1 = class(TForm)
    Conn1: TJexConnection;
    Query1: TJexQuery;
    Query2: TJexQuery;
    Query2ID: TIntegerField;
    Query3: TJexQuery;
  end;

var
  Form1: TForm1;

implementation

{$R *.dfm}

end.
