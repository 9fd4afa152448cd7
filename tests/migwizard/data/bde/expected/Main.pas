unit Main;

interface

uses
  Windows, SysUtils, Classes, Controls, Forms, DB, DBTables, DBAccess, Jex, MemDS, JexError, Grids, DBGrids;

type
  TMainForm = class(TForm)
    Database1: TJexConnection;
    Transaction: TJexTransaction;
    Query1: TJexQuery;
    DataSource1: TDataSource;
    DBGrid1: TDBGrid;
    procedure FormCreate(Sender: TObject);
  private
    { Runs a TJexQuery against the sales database }
    function CountRows(Q: TJexQuery): Integer;
  end;

var
  MainForm: TMainForm;

implementation

{$R *.dfm}

const
  SCaption = 'Verkäufe'; { sales, in the shop's own code page }
  SQueryClass = 'TQuery'; // the class name in a string stays as it is

procedure TMainForm.FormCreate(Sender: TObject);
begin
  try
    Database1.Connected := True;
    Query1.Open;
  except
    on E: EJexError do
      ShowMessage('Cannot open TDatabase ' + Database1.DatabaseName + ': ' + E.Message);
  end;
end;

(* An old-style comment with an apostrophe: it's about TJexQuery *)
function TMainForm.CountRows(Q: TJexQuery): Integer;
begin
  Q.Open;
  Result := Q.RecordCount;
end;

end.
