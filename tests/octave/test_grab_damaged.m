## A damaged frame: movexGrab raises an error naming the frame and the file,
## the store logs why on stderr, and every other frame still reads, as does
## the damaged one's neighbour right after the failure.
function test_grab_damaged ()
  rand ("seed", 7);
  frames = uint8 (randi ([0 255], 8, 8, 3, 4));
  damages = {
    ## name, frame, how
    "checksum",        1, @(stream) [stream(1:end-4); bitcmp(stream(end-3:end))]
    "middle bytes",    2, @(stream) [stream(1:10); bitxor(stream(11:end-4), uint8 (90)); stream(end-3:end)]
    "not zlib",        1, @(stream) uint8 (mod (0:numel (stream) - 1, 7)')
    "truncated last",  3, @(stream) stream(1:floor (end / 2))
  };
  for k = 1:rows (damages)
    [name, frame, damage] = damages{k, :};
    file = sprintf ("damaged_%d.store", k);
    movexStoreWrite (file, frames);
    damage_frame (file, frame, damage);
    h = movexAttach (file, 1);
    [~, message] = movex_capture (@() movexGrab (h, frame), 1);
    movex_expect (message, sprintf ("movexGrab: cannot read frame %d of '%s'", frame, file), [name ": error"]);
    for n = [mod(frame + 1, 4), setdiff(0:3, frame)]
      movex_expect (movexGrab (h, n), reshape (double (permute (frames(:, :, :, n + 1), [3 2 1])), 8, 8, 3),
                    sprintf ("%s: frame %d after the failure", name, n));
    endfor
    [~, message] = movex_capture (@() movexGrab (h, frame), 1);
    movex_expect (message, sprintf ("movexGrab: cannot read frame %d of '%s'", frame, file), [name ": error again"]);
    movexRelease (h);
  endfor

  ## What the store writes to stderr: its inflate message, then the error.
  [err_text, ~, status] = movex_child ("h = movexAttach ('damaged_1.store'); frame = movexGrab (h, 1);");
  movex_expect (status, 1, "child exit status");
  expected = ["^VidHeader:167 error uncompressing frame_number 1 in video: -?\\d+ != 192 \\n\\n", ...
              "error: movexGrab: cannot read frame 1 of 'damaged_1.store'\\n$"];
  if (isempty (regexp (err_text, expected, "once")))
    error ("stderr of a damaged frame: got [%s]", err_text);
  endif
endfunction

## Replaces the stored bytes of FRAME with DAMAGE (stream) of them; the last
## frame's replacement may be shorter (the file is cut after it).
function damage_frame (file, frame, damage)
  fid = fopen (file, "r");
  bytes = fread (fid, Inf, "uint8=>uint8");
  fclose (fid);
  count = double (typecast (bytes(25:28), "uint32"));
  offsets = double (typecast (bytes(33:32 + 8 * count), "int64"));
  ends = [offsets(2:end); numel(bytes)];
  stream = bytes(offsets(frame + 1) + 1:ends(frame + 1));
  damaged = damage (stream);
  if (frame + 1 < count && numel (damaged) != numel (stream))
    error ("damage_frame: only the last frame may change its length");
  endif
  bytes = [bytes(1:offsets(frame + 1)); damaged; bytes(ends(frame + 1) + 1:end)];
  fid = fopen (file, "w");
  fwrite (fid, bytes, "uint8");
  fclose (fid);
endfunction
