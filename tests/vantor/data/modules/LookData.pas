unit LookData;

interface

type
  TLookData = class(TDataModule)
  end;

implementation

{$R *.dfm}

end.
