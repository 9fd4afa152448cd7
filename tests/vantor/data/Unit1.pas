unit Unit1;

interface

uses
  Classes, Controls, Forms, DB, DBGrids, DBCtrls, StdCtrls, JexAccess;

type
  TForm1 = class(TForm)
    Conn1: TJexConnection;
    Query1: TJexQuery;
    DataSource1: TJexDataSource;
    Query2: TJexQuery;
    Query2ID: TIntegerField;
    Query2AMOUNT: TFloatField;
    DBGrid1: TDBGrid;
    Label1: TLabel;
    DBEdit1: TDBEdit;
  end;

var
  Form1: TForm1;

implementation

{$R *.dfm}

end.
