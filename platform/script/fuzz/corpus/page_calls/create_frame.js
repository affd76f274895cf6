frame.CreateFrame('a', 'b.pxm', 'T', 0, 0, '50%', '100%', 'WINDOW', '', 'SHOW', true);
