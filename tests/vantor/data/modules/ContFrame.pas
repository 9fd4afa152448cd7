unit ContFrame;

interface

type
  TContFrame = class(TFrame)
  end;

implementation

{$R *.dfm}

end.
