unit CustomersVip;

interface

type
  TCustomersVipForm = class(TCustomersExForm)
  end;

implementation

{$R *.dfm}

end.
