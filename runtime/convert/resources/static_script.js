function _korvane_static_instance_print(_reference_static_instance_id, _target_dataset_id)
{
	try {
		var _source = document.getElementById(_reference_static_instance_id);
		var _root = _source.firstChild;
		var _format = "";
		var _head = "";
		var _data = "";
		for (var _node = _root.firstChild; _node != null; _node = _node.nextSibling) {
			var _name = _node.nodeName;
			if (_name == null) continue;
			_name = _name.toLowerCase();
			if (_name == "format") _format = _node.text;
			else if (_name == "head-define") _head = _node.text;
			else if (_name == "data") _data = _node.text;
		}
		if (_head != "") {
			var _target = document.getElementById(_target_dataset_id);
			_target.SetDataHeader(_head);
			_target.ImportData(_data);
			_target.ResetStatus();
		}
	} catch (e) {
		window.status = "_korvane_static_instance_print : event error(" + e + ")";
	}
}
