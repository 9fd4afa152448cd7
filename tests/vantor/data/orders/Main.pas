unit Main;

interface

type
  TMainForm = class(TForm)
  end;

implementation

{$R *.dfm}

end.
