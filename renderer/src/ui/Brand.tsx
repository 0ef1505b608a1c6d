export function BrandMark({ size = 36 }: { size?: number }) {
  return <img className="brand-mark" src="./icon.svg" width={size} height={size} alt="" />;
}

export function Wordmark() {
  return (
    <span className="wordmark">
      Brimvale <span>POS</span>
    </span>
  );
}

export function Brand({ size }: { size?: number }) {
  return (
    <div className="brand" role="img" aria-label="Brimvale POS">
      <BrandMark size={size} />
      <Wordmark />
    </div>
  );
}
