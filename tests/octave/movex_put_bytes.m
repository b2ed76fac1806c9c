## BYTES = movex_put_bytes (BYTES, OFFSET, VALUE): BYTES with the
## little-endian bytes of VALUE at 0-based OFFSET.
function bytes = movex_put_bytes (bytes, offset, value)
  new_bytes = typecast (value, "uint8");
  bytes(offset + (1:numel (new_bytes))) = new_bytes(:);
endfunction
