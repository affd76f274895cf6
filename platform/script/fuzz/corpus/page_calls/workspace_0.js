
var frame = null;
try { frame = window.external.GetFrame(window); } catch (e) { frame = null; }
function _include(nUrl) {}
